//# allFunctionsCalledOnLoad
// (V8: compile every function of this script while it streams in, off the page's thread.)
