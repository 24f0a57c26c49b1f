/*{
    "DESCRIPTION": "A gradient between two colours along an angle",
    "CREDIT": "Mirx",
    "CATEGORIES": ["Color", "Pattern"],
    "INPUTS": [
        {"NAME": "startColor", "TYPE": "color", "LABEL": "Start", "DEFAULT": [0.0, 0.0, 0.0, 1.0]},
        {"NAME": "endColor", "TYPE": "color", "LABEL": "End", "DEFAULT": [1.0, 1.0, 1.0, 1.0]},
        {"NAME": "angle", "TYPE": "float", "LABEL": "Angle", "MIN": 0.0, "MAX": 1.0, "DEFAULT": 0.0}
    ]
}*/
void main()
{
    float a = angle * 6.2831853;
    vec2 dir = vec2(cos(a), sin(a));
    vec2 p = isf_FragNormCoord - vec2(0.5);
    float t = clamp(dot(p, dir) + 0.5, 0.0, 1.0);
    gl_FragColor = mix(startColor, endColor, t);
}
