# A bare Qt window, the floor of the idle benchmark (idle_cpu.sh). A plain program, not a
# Google Benchmark: the script measures it from outside like the application.
find_package(Qt6 COMPONENTS Widgets QUIET)
if(TARGET Qt6::Widgets)
    add_executable(bench_idle_floor ${CMAKE_CURRENT_SOURCE_DIR}/idle_floor.cpp)
    target_compile_options(bench_idle_floor PRIVATE ${SONAREL_WARNINGS})
    target_link_libraries(bench_idle_floor PRIVATE Qt6::Widgets)
    set_target_properties(bench_idle_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY
        ${CMAKE_BINARY_DIR}/bench)
endif()
