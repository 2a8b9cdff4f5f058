# Writes the wire schema with the lite runtime's option added after its package line:
# cmake -DIN=kaz.proto -DOUT=lite/kaz.proto -P LiteSchema.cmake
file(READ ${IN} schema)
string(REPLACE "package kaz.wire;" "package kaz.wire;\noption optimize_for = LITE_RUNTIME;" schema "${schema}")
file(WRITE ${OUT} "${schema}")
