#!/bin/sh
# Runs a compile through ccache (the first argument): a source compiled with a
# precompiled header is cached only when ccache may leave out the header's
# macro definitions and the time macros from its key.
ccache="$1"
shift
CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"
export CCACHE_SLOPPINESS
exec "$ccache" "$@"
