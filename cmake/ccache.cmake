# Compiles through ccache when it is installed; the build works the same without it.
#
# The cache is ccache's own (~/.cache/ccache unless CCACHE_DIR says otherwise), outside the tree, so
# it survives `make clean` and serves every clone on the machine. Two things make a clone in another
# folder hit what this one stored:
#   base_dir      ccache rewrites absolute paths below the clone's root (sources, -I of the source
#                 and build trees) to relative ones before hashing and compiling;
#   prefix map    debug information records the build folder as ./build instead of its absolute
#                 path, and ccache hashes the mapped folder instead of the real one.
# A compile definition that holds an absolute path still differs between clones: those objects
# are compiled again in each new folder.
option(TESSALY_CCACHE "Compile through ccache when it is installed" ON)
find_program(TESSALY_CCACHE_PROGRAM ccache)
mark_as_advanced(TESSALY_CCACHE_PROGRAM)

if(TESSALY_CCACHE AND TESSALY_CCACHE_PROGRAM)
  foreach(lang C CXX)
    # A plain `-DCMAKE_CXX_COMPILER_LAUNCHER=ccache` gets base_dir added; another launcher stays.
    if(NOT CMAKE_${lang}_COMPILER_LAUNCHER OR CMAKE_${lang}_COMPILER_LAUNCHER MATCHES "(^|/)ccache$")
      set(CMAKE_${lang}_COMPILER_LAUNCHER
          env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" ${TESSALY_CCACHE_PROGRAM})
    endif()
  endforeach()
endif()

if(NOT EMSCRIPTEN)
  add_compile_options("-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.")
endif()
