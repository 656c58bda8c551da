// Internal interface of the image-window subsystem for the rest of the library.
#pragma once
#include "zeflib.h"
