/*{
 "DESCRIPTION": "Bars",
 "CREDIT": "by someone",
 "CATEGORIES": ["Generator", "Color"],
 "INPUTS": []
}*/
void main() { gl_FragColor = vec4(1.0); }
