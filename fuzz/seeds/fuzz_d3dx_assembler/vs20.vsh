vs_2_0
dcl_texcoord1 v2
mova a0.x, v2.x
mov r0, c[a0.x + 2]
nrm r1, r0
pow r2, r1.x, r1.y
lrp oT0, r2, r1, r0
