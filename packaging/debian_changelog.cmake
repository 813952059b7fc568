# SPDX-License-Identifier: Zlib
# The package's history is packaging/changelog, in Debian's format; its latest
# entry gives the package's release number, its maintainer and the date of
# the release that the AppStream metadata names.

# Sets NORVALE_CHANGELOG_RELEASE, NORVALE_CHANGELOG_MAINTAINER and
# NORVALE_RELEASE_DATE (YYYY-MM-DD) from the latest entry of `file`; stops the
# configuration when that entry is not for NORVALE_VERSION.
function(norvale_read_changelog file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(STRINGS ${file} lines)
  list(GET lines 0 heading)
  if(NOT heading MATCHES "^norvale \\(([^)-]+)-([0-9]+)\\) ")
    message(FATAL_ERROR "${file}: the first line is no entry heading: ${heading}")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL NORVALE_VERSION)
    message(FATAL_ERROR "${file}: the latest entry is for ${CMAKE_MATCH_1}, but VERSION says "
                        "${NORVALE_VERSION}: add an entry for it")
  endif()
  set(NORVALE_CHANGELOG_RELEASE ${CMAKE_MATCH_2} PARENT_SCOPE)
  foreach(line ${lines})
    if(line MATCHES "^ -- (.+ <[^>]+>)  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      set(NORVALE_CHANGELOG_MAINTAINER "${CMAKE_MATCH_1}" PARENT_SCOPE)
      set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
      list(FIND months ${CMAKE_MATCH_3} month)
      math(EXPR month "${month} + 1")
      math(EXPR day "${CMAKE_MATCH_2}")
      foreach(part month day)
        if(${part} LESS 10)
          set(${part} 0${${part}})
        endif()
      endforeach()
      set(NORVALE_RELEASE_DATE "${CMAKE_MATCH_4}-${month}-${day}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${file}: the latest entry has no trailer line with a maintainer and a date")
endfunction()

# Writes `source` compressed to `target` as Debian wants it: gzip -9, with no
# name or time stamp inside, so that the same source gives the same bytes.
function(norvale_gzip source target)
  find_program(GZIP gzip REQUIRED)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND ${GZIP} -9 -n -c ${source} OUTPUT_FILE ${target} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()
