// The source a precompiled header is built with; it holds no code.
