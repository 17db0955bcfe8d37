# The setup program stands on the platform library alone, so its tests link
# its own routines in place of the workstation's.
set_property(TARGET test_setup PROPERTY LINK_LIBRARIES zvsetup zvplatform zvtest_main GTest::gtest GTest::gmock)
