# Native effect modules of the tests' own, loaded by the host from a folder of
# their own: two modules of different names, a library without FxInit, and one
# the MIDI-module tests load under the MIDI module's file name.
foreach(fixture FxFixtureGain FxFixtureOther FxFixtureNoInit FxFixtureMidi)
  add_library(${fixture} MODULE ${CMAKE_CURRENT_LIST_DIR}/fixture/gain_module.cpp)
  set_target_properties(${fixture} PROPERTIES PREFIX ""
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/fx_fixtures)
  target_include_directories(${fixture} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${fixture} PRIVATE zvplatform)
  zv_use_warnings(${fixture})
  add_dependencies(test_plugins ${fixture})
endforeach()
target_compile_definitions(FxFixtureGain PRIVATE FIXTURE_NAME="Fixture Gain")
target_compile_definitions(FxFixtureOther PRIVATE FIXTURE_NAME="Fixture Other")
target_compile_definitions(FxFixtureNoInit PRIVATE FIXTURE_NAME="No Init" FIXTURE_NO_INIT)
target_compile_definitions(FxFixtureMidi PRIVATE FIXTURE_NAME="Fixture Midi")
target_compile_definitions(test_plugins PRIVATE ZV_FX_FIXTURES="${CMAKE_BINARY_DIR}/bin/fx_fixtures")
target_compile_definitions(test_plugins PRIVATE ZV_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
add_dependencies(test_plugins ZunVorkelFx_Ocellar zv_skin)

# The DirectX page window on a real X server, in a program of its own with the
# label xvfb; its sources stay out of test_plugins.
get_target_property(zv_plugin_test_sources test_plugins SOURCES)
list(FILTER zv_plugin_test_sources EXCLUDE REGEX "/tests/plugins/xvfb/")
set_target_properties(test_plugins PROPERTIES SOURCES "${zv_plugin_test_sources}")
zv_test_program(test_plugins_xvfb LABEL xvfb DIR ${CMAKE_CURRENT_LIST_DIR}/xvfb LIBS zvcore zvplatform)
target_compile_definitions(test_plugins_xvfb PRIVATE ZV_FX_FIXTURES="${CMAKE_BINARY_DIR}/bin/fx_fixtures")
foreach(fixture FxFixtureGain FxFixtureOther)
  add_dependencies(test_plugins_xvfb ${fixture})
endforeach()
if(TARGET zv_skin)
  add_dependencies(test_plugins_xvfb zv_skin)
endif()

# The tests' own VST plug-ins, one source in variants, in a folder of their own.
set(zv_vst_fixtures
  "VstFxEffect\;"
  "VstFxPlain\;FIXTURE_NO_REPLACING"
  "VstFxChunks\;FIXTURE_CHUNKS"
  "VstFxMono\;FIXTURE_OUTPUTS=1"
  "VstFxForty\;FIXTURE_OUTPUTS=40"
  "VstFxPrograms\;FIXTURE_PROGRAMS=300"
  "VstFxNoEditor\;FIXTURE_NO_EDITOR"
  "VstFxMainOnly\;FIXTURE_MAIN_ONLY"
  "VstFxSynth\;FIXTURE_SYNTH")
foreach(entry ${zv_vst_fixtures})
  list(GET entry 0 fixture)
  list(LENGTH entry n)
  add_library(${fixture} MODULE ${CMAKE_CURRENT_LIST_DIR}/fixture/vst_fixture.cpp)
  set_target_properties(${fixture} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/vst_fixtures)
  target_include_directories(${fixture} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${fixture} PRIVATE ${CMAKE_DL_LIBS})
  if(n GREATER 1)
    list(GET entry 1 define)
    if(define)
      target_compile_definitions(${fixture} PRIVATE ${define})
    endif()
  endif()
  zv_use_warnings(${fixture})
  add_dependencies(test_plugins ${fixture})
endforeach()
target_compile_definitions(test_plugins PRIVATE ZV_VST_FIXTURES="${CMAKE_BINARY_DIR}/bin/vst_fixtures")
# The engine's and the running program's tests play the same plug-ins.
foreach(t test_engine test_app test_plugins_xvfb)
  if(TARGET ${t})
    target_compile_definitions(${t} PRIVATE ZV_VST_FIXTURES="${CMAKE_BINARY_DIR}/bin/vst_fixtures")
    foreach(entry ${zv_vst_fixtures})
      list(GET entry 0 fixture)
      add_dependencies(${t} ${fixture})
    endforeach()
  endif()
endforeach()
