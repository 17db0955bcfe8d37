# The real-time run of the track sources, its own CTest entry with the realtime
# label (`ctest -LE realtime` leaves it out), run alone so it disturbs no other timing.
add_test(NAME engine_sources_realtime_run
         COMMAND test_engine --gtest_filter=StreamingRealTime.*)
set_tests_properties(engine_sources_realtime_run PROPERTIES
    LABELS "engine;realtime" TIMEOUT 120 RUN_SERIAL TRUE
    ENVIRONMENT "ZV_DISPLAY=headless;ZV_AUDIO=null;ZV_REALTIME_TESTS=1")
# The minute of twelve wave-device pairs against the wall clock, run alone.
add_test(NAME engine_wave_devices_realtime_run
         COMMAND test_engine --gtest_filter=WaveRealTime.*)
set_tests_properties(engine_wave_devices_realtime_run PROPERTIES
    LABELS "engine;realtime" TIMEOUT 120 RUN_SERIAL TRUE
    ENVIRONMENT "ZV_DISPLAY=headless;ZV_AUDIO=null;ZV_REALTIME_TESTS=1")
# A session played in real time by the program's threads into the capture
# device against its manual-clock render, run alone.
add_test(NAME engine_realtime_capture_run
         COMMAND test_engine --gtest_filter=RealTimeCapture.*)
set_tests_properties(engine_realtime_capture_run PROPERTIES
    LABELS "engine;realtime" TIMEOUT 120 RUN_SERIAL TRUE
    ENVIRONMENT "ZV_DISPLAY=headless;ZV_AUDIO=null;ZV_REALTIME_TESTS=1")
# The record windows on a real X server are their own program with the label
# xvfb; their sources stay out of test_engine.
get_target_property(zv_engine_test_sources test_engine SOURCES)
list(FILTER zv_engine_test_sources EXCLUDE REGEX "/tests/engine/xvfb/")
set_target_properties(test_engine PROPERTIES SOURCES "${zv_engine_test_sources}")
zv_test_program(test_engine_xvfb LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb LIBS zvcore zvplatform)
if(TARGET zv_skin)
  add_dependencies(test_engine_xvfb zv_skin)
endif()
