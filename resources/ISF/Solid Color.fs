/*{
    "DESCRIPTION": "One colour over the whole frame",
    "CREDIT": "Mirx",
    "CATEGORIES": ["Color"],
    "INPUTS": [
        {"NAME": "color", "TYPE": "color", "LABEL": "Color", "DEFAULT": [1.0, 1.0, 1.0, 1.0]}
    ]
}*/
void main()
{
    gl_FragColor = color;
}
