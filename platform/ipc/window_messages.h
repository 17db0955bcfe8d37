// Registered messages and finding a window by class and title: how two
// programs, or a program and its modules, find each other and agree on a
// message id. They belong to the window system; the link code includes them
// from here, beside the shared memory it maps.
#pragma once

#include "platform/ui/message_queue.h"  // registerWindowMessage
#include "platform/ui/window.h"         // findWindow, findWindowEx
