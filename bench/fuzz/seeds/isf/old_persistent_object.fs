/*{"INPUTS":[],"IMPORTED":[{"NAME":"noiseTex","PATH":"../images/noise.jpg"}],"PERSISTENT_BUFFERS":{"feedback":{"WIDTH":"$WIDTH","HEIGHT":"$HEIGHT","FLOAT":true}},"PASSES":[{"TARGET":"feedback"}]}*/
void main() { gl_FragColor = IMG_THIS_NORM_PIXEL(feedback) * 0.99 + IMG_NORM_PIXEL(noiseTex, isf_FragNormCoord) * 0.01; }
