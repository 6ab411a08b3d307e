// Node's own fetch takes no file paths, and the module would try it first for its .wasm
// file: hidden in this file's scope, the module reads the file from disk.
var fetch;
