# Finds the Python 3.12 interpreter the module is built for: first on PATH,
# then in pyenv's versions folder (pyenv's shim only answers when the version
# is selected). Sets KADL_PYTHON to the interpreter.
if(NOT KADL_PYTHON_MODULE)
  return()
endif()

set(_kadl_py_hints)
if(DEFINED ENV{PYENV_ROOT})
  list(APPEND _kadl_py_hints "$ENV{PYENV_ROOT}/versions")
endif()
list(APPEND _kadl_py_hints "$ENV{HOME}/.pyenv/versions" "/root/.pyenv/versions")

set(_kadl_py_candidates)
foreach(_root IN LISTS _kadl_py_hints)
  file(GLOB _found LIST_DIRECTORIES false "${_root}/3.12*/bin/python3.12")
  list(APPEND _kadl_py_candidates ${_found})
endforeach()
find_program(_kadl_py_on_path NAMES python3.12 NAMES_PER_DIR)
if(_kadl_py_on_path)
  list(PREPEND _kadl_py_candidates "${_kadl_py_on_path}")
endif()

set(KADL_PYTHON "")
foreach(_cand IN LISTS _kadl_py_candidates)
  execute_process(COMMAND "${_cand}" -c "import sys; print('%d.%d' % sys.version_info[:2])"
                  OUTPUT_VARIABLE _ver OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _rc ERROR_QUIET)
  if(_rc EQUAL 0 AND _ver STREQUAL "3.12")
    set(KADL_PYTHON "${_cand}")
    break()
  endif()
endforeach()

if(NOT KADL_PYTHON)
  message(FATAL_ERROR
    "Python 3.12 was not found (looked on PATH and in pyenv's versions folder). "
    "The module _kadl_compiler is built for Python 3.12 only: install it, or "
    "configure with -DKADL_PYTHON_MODULE=OFF to build the library alone.")
endif()

set(Python_EXECUTABLE "${KADL_PYTHON}")
find_package(Python 3.12 EXACT REQUIRED COMPONENTS Interpreter Development.Module)
set(PYBIND11_FINDPYTHON ON)
find_package(pybind11 CONFIG REQUIRED)
message(STATUS "Python module built for ${KADL_PYTHON}")
