# The screenshots of an open menu and of the Open dialog compose the desktop.
target_link_libraries(test_platform_dialogs PRIVATE zvplat_display)
