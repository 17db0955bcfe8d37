# The mixer views on a real X server are their own program with the label
# xvfb; their sources stay out of test_mixer.
get_target_property(zv_mixer_test_sources test_mixer SOURCES)
list(FILTER zv_mixer_test_sources EXCLUDE REGEX "/tests/mixer/xvfb/")
set_target_properties(test_mixer PROPERTIES SOURCES "${zv_mixer_test_sources}")
zv_test_program(test_mixer_xvfb LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb LIBS zvcore zvplatform)
if(TARGET zv_skin)
  add_dependencies(test_mixer_xvfb zv_skin)
endif()

# The control surface on a JACK server of the test's own, in real time, its
# own CTest entry with the realtime label, run alone.
add_test(NAME mixer_jack_ctrl_surface_realtime_run
         COMMAND test_mixer --gtest_filter=RunningProgram.RealJackMidiMovesAFaderAndReturnsItsFeedback)
set_tests_properties(mixer_jack_ctrl_surface_realtime_run PROPERTIES
    LABELS "mixer;realtime" TIMEOUT 120 RUN_SERIAL TRUE
    ENVIRONMENT "ZV_DISPLAY=headless;ZV_AUDIO=null;ZV_REALTIME_TESTS=1")
