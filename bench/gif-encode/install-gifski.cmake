# cmake -DPREFIX=dir -DVERSION=x.y.z -DBINARY=path -P install-gifski.cmake
# Installs the npm package gifski at VERSION under PREFIX unless BINARY is there; a failure is a warning.
if(EXISTS "${BINARY}")
    return()
endif()
find_program(NPM npm)
if(NOT NPM)
    message(WARNING "npm not found: gifski, a contender of bench_gif_encode, is not installed")
    return()
endif()
execute_process(
    COMMAND "${NPM}" install --prefix "${PREFIX}" --no-save --no-audit --no-fund --loglevel=error
            "gifski@${VERSION}"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${BINARY}")
    message(WARNING "npm could not install gifski ${VERSION}: bench_gif_encode will say it is missing")
endif()
