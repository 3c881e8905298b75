// OpenGL ES 3.0: the one GL the window, the browser (WebGL 2) and phones share.
#pragma once
#include <GLES3/gl3.h>
