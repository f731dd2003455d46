// The file commands and the dispatcher land here.
