// The explorer host stand-in as the tests and the main job drive it.
#pragma once

#include <windows.h>
