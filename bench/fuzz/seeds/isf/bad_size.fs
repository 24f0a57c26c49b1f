/*{"PASSES":[{"TARGET":"a","WIDTH":"$WIDTH/0"}]}*/
void main(){}
