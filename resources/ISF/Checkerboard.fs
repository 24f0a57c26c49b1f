/*{
    "DESCRIPTION": "Squares of two colours that can move",
    "CREDIT": "Mirx",
    "CATEGORIES": ["Pattern"],
    "INPUTS": [
        {"NAME": "squares", "TYPE": "float", "LABEL": "Squares", "MIN": 1.0, "MAX": 64.0, "DEFAULT": 8.0},
        {"NAME": "speed", "TYPE": "float", "LABEL": "Speed", "MIN": -4.0, "MAX": 4.0, "DEFAULT": 0.0},
        {"NAME": "colorA", "TYPE": "color", "LABEL": "Color A", "DEFAULT": [0.0, 0.0, 0.0, 1.0]},
        {"NAME": "colorB", "TYPE": "color", "LABEL": "Color B", "DEFAULT": [1.0, 1.0, 1.0, 1.0]}
    ]
}*/
void main()
{
    vec2 cell = floor((gl_FragCoord.xy / RENDERSIZE.y) * squares + vec2(TIME * speed, 0.0));
    float odd = mod(cell.x + cell.y, 2.0);
    gl_FragColor = mix(colorA, colorB, odd);
}
