#pragma once
// The program entry, independent of the window system: the driver is chosen by the caller
// (forms::UseDriver) before this runs.

int ZorbelinMain();
