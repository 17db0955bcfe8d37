# The screen test against a real X server runs as its own program with the
# label xvfb: it starts Xvfb itself and skips where Xvfb is not installed.
if(TARGET zvplat_testing)
  zv_test_program(test_platform_xvfb LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/../xvfb LIBS zvplat_testing)
endif()
# The display's loop driven by the X server itself (xdotool), in a program of
# its own: the SDL display stays bound to the first X server a process opens.
if(TARGET zvplat_testing)
  zv_test_program(test_platform_xvfb_input LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/../xvfb_input LIBS zvplat_testing)
endif()
