// Compiles nothing of its own: its target only precompiles a header set for others to reuse.
