#pragma once

// What marks the C functions the page and the tests call: kept by the linker and exported from the module.
// A native compiler (a reader's IDE, a check) sees plain functions.
#ifdef __EMSCRIPTEN__
  #include <emscripten/emscripten.h>
#else
  #define EMSCRIPTEN_KEEPALIVE
#endif
