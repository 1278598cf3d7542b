// SPDX-License-Identifier: Apache-2.0
// A shared library that loads but registers nothing: what collab-host meets when --plugin names
// some other library.
extern "C" __attribute__((visibility("default"))) int JORNotAPlugin() {
  return 0;
}
