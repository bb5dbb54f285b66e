#pragma once
// The generated clients of the layer shell, the xdg shell and relative pointer motions, for C++:
// the layer shell's get_layer_surface has an argument called "namespace", which only the prototype
// names.

#include <wayland-client.h>

#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "relative-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
