<?php
// A members' page that says in words that it needs a login, and holds no form.
?>
<html><body><h1>Add your software</h1><p>This page is for members only. Please log in to
submit a program.</p></body></html>
