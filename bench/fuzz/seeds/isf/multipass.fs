/*{
"INPUTS":[{"NAME":"inputImage","TYPE":"image"},{"NAME":"blurLevel","TYPE":"long","VALUES":[1,2,4],"LABELS":["low","mid","high"],"DEFAULT":2},{"NAME":"center","TYPE":"point2D","DEFAULT":[0.5,0.5],"MIN":[0,0],"MAX":[1,1]},{"NAME":"go","TYPE":"event"},{"NAME":"on","TYPE":"bool","DEFAULT":"yes"}],
"PASSES":[{"TARGET":"half","WIDTH":"floor($WIDTH/(2.0*$blurLevel))","HEIGHT":"$HEIGHT/2"},{"TARGET":"accum","PERSISTENT":true,"FLOAT":1,"WIDTH":640,"HEIGHT":360},{}]
}*/
void main() {
	if (PASSINDEX == 0) gl_FragColor = IMG_NORM_PIXEL(inputImage, isf_FragNormCoord);
	else if (PASSINDEX == 1) gl_FragColor = mix(IMG_THIS_PIXEL(accum), IMG_THIS_PIXEL(half), 0.1);
	else gl_FragColor = texture2D(accum, vv_FragNormCoord);
}
