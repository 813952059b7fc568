// SPDX-License-Identifier: Zlib
// The page's service worker: what makes it run offline and installable as an
// app. It keeps a copy of the page's own files (the page, its script, style,
// program, manifest and icons, and the sample map and sheet), and nothing
// else: a map or sheet from ?map= or ?sheet= goes to the network untouched.
//
// The network comes first, so that a new version on the site is what the
// next visit gets; a kept copy is used only when the site cannot be reached
// at all. Only a whole 200 answer replaces a kept copy: an error status, a
// redirect, an HTML page in place of another file or a body cut short never
// does.
'use strict';

const KEPT = 'norvale';
const FILES = [@NORVALE_OFFLINE_FILES@];

// The address of a kept file, without its query: norvale.html?map=... is norvale.html.
function keyOf(url) {
  const address = new URL(url);
  return address.origin + address.pathname;
}

// A whole answer of the site's own, and no HTML page in place of another
// file (as a host sends for a file it does not have).
function keepable(request, response) {
  const html = /^text\/html/.test(response.headers.get('Content-Type') || '');
  return response.status === 200 && response.type === 'basic' && (!html || /(\.html|\/)$/.test(keyOf(request.url)));
}

const files = new Set(FILES.map((file) => keyOf(new URL(file, self.registration.scope))));

// Each file, whole, or none: a file that does not answer well leaves the
// worker uninstalled, to be tried again at the next visit.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const requests = FILES.map((file) => new Request(file, { cache: 'no-cache', redirect: 'error' }));
    const answers = await Promise.all(requests.map((request) => fetch(request)));
    answers.forEach((answer, i) => {
      if (!keepable(requests[i], answer)) throw new Error(`${FILES[i]} answered ${answer.status}`);
    });
    const bodies = await Promise.all(answers.map((answer) => answer.blob()));
    const kept = await caches.open(KEPT);
    await Promise.all(requests.map((request, i) => kept.put(keyOf(request.url), new Response(bodies[i], {
      status: 200, headers: answers[i].headers }))));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

async function keep(request, response) {
  try {
    const kept = await caches.open(KEPT);
    await kept.put(keyOf(request.url), response);
  } catch {
    // A body cut short, or no room: the copy kept before stays.
  }
}

// The site is asked whether its copy is still the one the browser has, even
// where the browser's cache would not ask (python3 -m http.server lets
// browsers keep files for a while without asking).
async function fromNetworkElseKept(event) {
  const request = event.request.cache === 'default' ? new Request(event.request, { cache: 'no-cache' }) : event.request;
  try {
    const response = await fetch(request);
    if (keepable(event.request, response)) event.waitUntil(keep(event.request, response.clone()));
    return response;
  } catch (error) {
    const kept = await caches.match(keyOf(event.request.url), { cacheName: KEPT });
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET' || !files.has(keyOf(event.request.url))) return;
  event.respondWith(fromNetworkElseKept(event));
});
