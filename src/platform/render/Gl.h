#pragma once
// The OpenGL ES 3.0 API: through libepoxy's loader on the desktop, the WebGL 2 headers in the
// browser. Include this, never a GL header directly.
#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
