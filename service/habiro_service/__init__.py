"""The local web service that the program's web client talks to: XML-RPC calls, the
panel pages, model archives and the usage post, all on one host and one SQLite file."""
