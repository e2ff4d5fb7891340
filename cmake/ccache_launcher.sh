#!/bin/sh
# Runs a compile through ccache (the first argument): a source compiled with a
# precompiled header is cached only when ccache may leave out the header's
# macro definitions and the time macros from its key, and may take the
# precompiled header made moments before in the same build (ccache otherwise
# leaves out of its direct mode an include newer than the compile's start).
# Other compiles keep ccache's guard against a header changed while the build
# runs.
ccache="$1"
shift
case " $* " in
  *cmake_pch*)
    CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros,include_file_mtime,include_file_ctime"
    export CCACHE_SLOPPINESS
    ;;
esac
exec "$ccache" "$@"
