MsgArea 1
    Acs   Normal
    Desc  Local mail
    Path  C:\BBS\MSG\LOCAL
    Style   Pub Local
    Tag   LOCALMAIL
End MsgArea
 
