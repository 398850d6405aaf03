// The native module needs no entry function: its one plug-in object is constructed and
// destroyed with the module's static storage. This file gives the module its own translation
// unit so that the build has a source for it.
