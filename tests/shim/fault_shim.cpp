// Filled in by the fault shim work.
