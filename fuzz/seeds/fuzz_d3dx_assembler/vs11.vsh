vs_1_1
dcl_position v0
dcl_color v1
m4x4 oPos, v0, c0
mov oD0, v1
mov oT0.xy, c[a0.x + 5]
def c4, 1, 0.5, 0, -2
