# The real-time runs of the audio tests, each its own CTest entry with the
# realtime label, so `ctest -LE realtime` leaves them out.
add_test(NAME audio_null_realtime_run
         COMMAND test_platform_audio --gtest_filter=NullRealTime.*)
set_tests_properties(audio_null_realtime_run PROPERTIES
    LABELS "platform;realtime" TIMEOUT 120
    ENVIRONMENT "ZV_DISPLAY=headless;ZV_AUDIO=null;ZV_REALTIME_TESTS=1")
add_test(NAME audio_jack_devices_run
         COMMAND test_platform_audio --gtest_filter=JackDevices.*)
set_tests_properties(audio_jack_devices_run PROPERTIES
    LABELS "platform;realtime" TIMEOUT 120
    ENVIRONMENT "ZV_DISPLAY=headless;ZV_AUDIO=null;ZV_REALTIME_TESTS=1")
