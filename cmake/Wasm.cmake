# The WebAssembly build (emscripten): quorlen.js and quorlen-check.js run under node on the
# real file system with the same arguments, bytes and statuses as the native programs, and
# site/ holds the page that runs both programs in the browser.

# emcc runs its JavaScript passes under node, which must find acorn among Debian's node
# modules: the links are run with NODE_PATH set, so that any build of this folder works, not
# only the workflow's.
set(QUORLEN_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where node finds acorn for emcc's links")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=${QUORLEN_NODE_PATH}")

# The page's glue (web/quorlen-emscripten.js) is written for Debian's emscripten 3.1.6:
# module.asm and allocateUTF8, which later versions rename. Another version builds, with a
# warning; the page's tests (tests/web) then tell whether the glue still holds.
set(QUORLEN_EMSCRIPTEN_VERSION 3.1.6)
if(DEFINED EMSCRIPTEN_VERSION AND NOT EMSCRIPTEN_VERSION VERSION_EQUAL QUORLEN_EMSCRIPTEN_VERSION)
  message(WARNING "emscripten ${EMSCRIPTEN_VERSION}: the page's glue is written for "
                  "${QUORLEN_EMSCRIPTEN_VERSION} (module.asm, allocateUTF8)")
endif()

# Room for a large export: the memory grows as the run needs it, up to what 32-bit wasm
# can address.
add_link_options(-sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB)

# A program run by node on the files of the machine it runs on (the tests too).
set(QUORLEN_NODE_LINK_OPTIONS -sNODERAWFS=1 -sEXIT_RUNTIME=1
  "SHELL:--pre-js ${CMAKE_CURRENT_LIST_DIR}/wasm-node-pre.js")
function(quorlen_node_program target)
  target_link_options(${target} PRIVATE ${QUORLEN_NODE_LINK_OPTIONS})
endfunction()

# A program for the page: a factory that a Web Worker calls once per run; the worker mounts
# the chosen file, calls main with the arguments and takes the output bytes from FS.
function(quorlen_web_module target factory main_source library)
  add_executable(${target} ${main_source} ${ARGN})
  target_link_libraries(${target} PRIVATE ${library})
  # The import and export names stay readable, so that the worker can let the program wait
  # for the file's next slice inside its reads, where the browser can suspend WebAssembly.
  # The memory starts small and grows as the run needs it; the stack is that of a Windows
  # program.
  target_link_options(${target} PRIVATE -sMODULARIZE=1 -sEXPORT_NAME=${factory}
    -sENVIRONMENT=worker -sINVOKE_RUN=0 -lworkerfs.js -lexports.js
    -sTOTAL_STACK=1MB -sINITIAL_MEMORY=2MB
    "-sEXPORTED_RUNTIME_METHODS=['FS','WORKERFS','allocateUTF8']")
  # Beside the page's build, not in site/: the page's build takes from here what is served.
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/page-programs)
endfunction()

# The page: site/ holds the served page (its joined modules, the worker's script, the style
# sheet and the two programs); quorlen.html, beside site/, is the same page in one file that
# works opened from the disk. web/build-page.mjs makes both, joining the page's modules with
# esbuild along their imports: the page's files are named there and in the imports only.
function(quorlen_site)
  find_program(QUORLEN_NODE node REQUIRED)
  find_program(QUORLEN_ESBUILD esbuild REQUIRED)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*)
  set(programs $<TARGET_FILE_DIR:quorlen-web>)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/quorlen.html ${PROJECT_BINARY_DIR}/site/index.html
    COMMAND ${CMAKE_COMMAND} -E env QUORLEN_ESBUILD=${QUORLEN_ESBUILD}
      ${QUORLEN_NODE} ${PROJECT_SOURCE_DIR}/web/build-page.mjs ${PROJECT_SOURCE_DIR}/web
      ${programs} ${PROJECT_BINARY_DIR}/site ${PROJECT_BINARY_DIR}/quorlen.html
    DEPENDS ${sources} quorlen-web quorlen-check-web
    COMMENT "Building the page: site/ and quorlen.html" VERBATIM)
  quorlen_engine()
  add_custom_target(site ALL DEPENDS ${PROJECT_BINARY_DIR}/quorlen.html ${QUORLEN_ENGINE_OUTPUTS})
endfunction()

# The page's circuit simulator: the npm package pinned by web/engine/package-lock.json,
# installed by npm ci into this build folder (npm checks the package against the lock file's
# integrity), then checked file by file against web/engine/engine.sha256 and written, with
# the page's worker for it, into quorlen-engine.js with its licence, in site/ and beside
# quorlen.html. The page loads it when a netlist comes. It is written after the page, whose
# build makes site/ afresh.
function(quorlen_engine)
  find_program(QUORLEN_NPM npm REQUIRED)
  set(engine_folder ${PROJECT_BINARY_DIR}/engine)
  set(package ${engine_folder}/node_modules/eecircuit-engine)
  set(lock ${PROJECT_SOURCE_DIR}/web/engine/package-lock.json)
  add_custom_command(OUTPUT ${package}/dist/eecircuit-engine.umd.js ${package}/LICENSE
    COMMAND ${CMAKE_COMMAND} -E make_directory ${engine_folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/web/engine/package.json ${lock}
      ${PROJECT_SOURCE_DIR}/web/engine/.npmrc ${engine_folder}
    COMMAND ${CMAKE_COMMAND} -E chdir ${engine_folder} ${QUORLEN_NPM} ci --ignore-scripts
    DEPENDS ${PROJECT_SOURCE_DIR}/web/engine/package.json ${lock}
    COMMENT "Installing the page's circuit simulator from its lock file" VERBATIM)
  set(outputs ${PROJECT_BINARY_DIR}/site/quorlen-engine.js
    ${PROJECT_BINARY_DIR}/site/quorlen-engine-LICENSE.txt ${PROJECT_BINARY_DIR}/quorlen-engine.js
    ${PROJECT_BINARY_DIR}/quorlen-engine-LICENSE.txt)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${QUORLEN_NODE} ${PROJECT_SOURCE_DIR}/web/build-engine.mjs ${package}
      ${PROJECT_SOURCE_DIR}/web ${PROJECT_BINARY_DIR}/site ${PROJECT_BINARY_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/web/build-engine.mjs ${PROJECT_SOURCE_DIR}/web/engine/engine.sha256
      ${PROJECT_SOURCE_DIR}/web/sim-worker.js ${package}/dist/eecircuit-engine.umd.js
      ${package}/LICENSE ${PROJECT_BINARY_DIR}/quorlen.html
    COMMENT "Checking the circuit simulator and writing quorlen-engine.js" VERBATIM)
  set(QUORLEN_ENGINE_OUTPUTS ${outputs} PARENT_SCOPE)
endfunction()
