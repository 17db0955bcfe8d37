# The libraries the loader tests load by their ".dll" names, built beside the
# test program in a folder of their own.
foreach(fixture FixtureModule FixtureRefusing)
  add_library(${fixture} MODULE ${CMAKE_CURRENT_LIST_DIR}/fixture/module.cpp)
  set_target_properties(${fixture} PROPERTIES PREFIX ""
                        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/plugin_fixtures)
  zv_use_warnings(${fixture})
  add_dependencies(test_platform_plugin ${fixture})
endforeach()
target_compile_definitions(FixtureRefusing PRIVATE FIXTURE_REFUSE_ATTACH)
target_compile_definitions(test_platform_plugin PRIVATE
                           ZV_PLUGIN_FIXTURES="${CMAKE_BINARY_DIR}/bin/plugin_fixtures")
