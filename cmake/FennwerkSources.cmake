# Adds every source, header and form of the given folders (relative to the source root) to a
# target. The program entry app/main.cpp belongs to the executable, never to a library.
function(fennwerk_glob_sources target)
    foreach(folder IN LISTS ARGN)
        file(GLOB files CONFIGURE_DEPENDS
            "${PROJECT_SOURCE_DIR}/${folder}/*.cpp"
            "${PROJECT_SOURCE_DIR}/${folder}/*.h"
            "${PROJECT_SOURCE_DIR}/${folder}/*.ui")
        list(REMOVE_ITEM files "${PROJECT_SOURCE_DIR}/app/main.cpp")
        target_sources(${target} PRIVATE ${files})
    endforeach()
endfunction()
