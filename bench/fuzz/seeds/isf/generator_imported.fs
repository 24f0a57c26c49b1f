  /*{"DESCRIPTION":"Scrolls an image","INPUTS":[{"NAME":"speed","TYPE":"float","DEFAULT":1},{"NAME":"wave","TYPE":"audio","MAX":256},{"NAME":"fft","TYPE":"audioFFT"}],
"IMPORTED":{"logo":{"PATH":"logo.png"}},
"PERSISTENT_BUFFERS":["trail"],"PASSES":[{"TARGET":"trail","WIDTH":"max(1, $WIDTH*$speed)"},{}]}*/
varying vec2 uv;
void main() { gl_FragColor = IMG_NORM_PIXEL(logo, fract(vv_FragNormCoord + vec2(TIME*speed, 0.0))) + IMG_PIXEL(trail, gl_FragCoord.xy) * 0.0; }
