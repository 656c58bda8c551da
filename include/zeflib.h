// Programs written against the older name: the interface is zeflib/zeflib.h.
#pragma once
#include "zeflib/zeflib.h"
