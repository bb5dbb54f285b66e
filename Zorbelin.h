#pragma once
// The program entry, independent of the window system: the driver is chosen by the caller
// (forms::UseDriver, with its file layer) before this runs.

int ZorbelinMain();
