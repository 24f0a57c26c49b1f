/*{
	"DESCRIPTION": "Tints the picture",
	"CREDIT": "Mirx",
	"ISFVSN": "2",
	"CATEGORIES": ["Color Adjustment"],
	"INPUTS": [
		{"NAME": "inputImage", "TYPE": "image"},
		{"NAME": "amount", "TYPE": "float", "MIN": 0.0, "MAX": 1.0, "DEFAULT": 0.5, "IDENTITY": 0.0},
		{"NAME": "tint", "TYPE": "color", "DEFAULT": [1.0, 0.5, 0.25, 1.0]}
	]
}*/
void main() {
	vec4 c = IMG_THIS_PIXEL(inputImage);
	gl_FragColor = mix(c, vec4(tint.rgb, c.a), amount);
}
