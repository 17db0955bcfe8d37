# The setup program stands on the platform library alone, so its tests link
# its own routines in place of the workstation's.
set_property(TARGET test_setup PROPERTY LINK_LIBRARIES zvsetup zvplatform zvtest_main GTest::gtest GTest::gmock)

# The setup on a real X server runs on its own with the label xvfb: it starts
# its own Xvfb and skips where Xvfb is not installed.
get_target_property(zv_setup_test_sources test_setup SOURCES)
list(FILTER zv_setup_test_sources EXCLUDE REGEX "/tests/setup/xvfb/")
set_target_properties(test_setup PROPERTIES SOURCES "${zv_setup_test_sources}")
zv_test_program(test_setup_xvfb LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb LIBS zvsetup zvplatform)

# The program itself is started by one test.
add_dependencies(test_setup JuxSetup32)
